// Fixture for data-structure tests that run the collector: enables it single-threaded for the test,
// roots everything alive before the test (so collections free only the test's own objects), and
// restores the settings afterwards.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "tests/core/collector_test_scope.h"

namespace ds_test {

class CollectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_enabled = GCEnabled;
        m_threaded = GCMultithreaded;
        GCEnabled = true;
        GCMultithreaded = false;
        scope = new CollectorTestScope();
    }
    void TearDown() override {
        delete scope;
        GCEnabled = m_enabled;
        GCMultithreaded = m_threaded;
    }

    // An array value of three items whose only reference the caller hands to a container and then
    // releases.
    static RValue NewArray() {
        RValue v = RValue_MakeUndefined();
        v.kind = VALUE_ARRAY;
        v.arr = Array_Create();
        v.arr->Grow(3);
        return v;
    }

    CollectorTestScope* scope = nullptr;

private:
    bool m_enabled = false;
    bool m_threaded = false;
};

} // namespace ds_test

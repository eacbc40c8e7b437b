// parameter_count and parameter_string over the program parameters, and the command-line splitting.
#include "engine/app/program_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/library/file_builtin_fixture.h"

namespace {

class ProgramParameters : public FileBuiltinFixture {
protected:
    void TearDown() override {
        // The parameter list outlives a single test, so it is emptied here; otherwise a later test
        // would start with the tokens this one set.
        ProgramParameters_Set(0, nullptr);
        FileBuiltinFixture::TearDown();
    }
};

TEST_F(ProgramParameters, CommandLineTokens) {
    // Quotes group text without splitting the token and are then dropped: x"y z"w is the single
    // token xy zw. An empty pair of quotes still makes a token, while an empty line makes none.
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"/opt/game/run -game \"my file.win\"", {"/opt/game/run", "-game", "my file.win"}},
        {"  a\tb  ", {"a", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\" b", {"", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        ParseCommandLine(c.line);
        std::vector<std::string> got;
        for (int32_t i = 0; i < ProgramParameters_Count(); ++i) got.push_back(ProgramParameters_Get(i));
        EXPECT_EQ(got, c.tokens) << c.line;
    }
    // 150 tokens overfill the list, so the count has to stop at kMaxProgramParameters instead of
    // reaching 150.
    std::string many;
    for (int i = 0; i < 150; ++i) many += "t ";
    ParseCommandLine(many.c_str());
    EXPECT_EQ(ProgramParameters_Count(), kMaxProgramParameters);
}

TEST_F(ProgramParameters, Builtins) {
    const char* argv[] = {"/opt/game/run", "-game", "my file.win"};
    ProgramParameters_Set(3, argv);
    EXPECT_EQ(Num("parameter_count", {}), 3);
    EXPECT_EQ(Str("parameter_string", {0}), "/opt/game/run");
    EXPECT_EQ(Str("parameter_string", {2}), "my file.win");
    // With three parameters the last index is 2; 3 and -1 lie just outside on either side and read
    // as empty text.
    EXPECT_EQ(Str("parameter_string", {3}), "");
    EXPECT_EQ(Str("parameter_string", {-1}), "");
}

} // namespace

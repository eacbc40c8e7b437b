/*
 * Supplies a macro that writes out a chunk reader which accepts its chunk without looking at it.
 */
#include "engine/app/chunk_first_forms.h"

// The void casts keep the ignored parameters from raising warnings. The error text stays
// untouched, since true means there is no message to give.
#define DOREVU_FIRST_FORM_READER(name)                                                                      \
    bool name(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {         \
        (void)body;                                                                                         \
        (void)length;                                                                                       \
        (void)file;                                                                                         \
        (void)error;                                                                                        \
        return true;                                                                                        \
    }


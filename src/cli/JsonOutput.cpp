/*
 * Prints the document's text on standard output, then warns once on standard error when Dump
 * reports replacing bytes that are not UTF-8.
 */
#include "cli/JsonOutput.h"

#include "platform/json/Json.h"

#include <cstdio>

namespace orvik {

void PrintJson(const Json& document) {
    bool replaced = false;
    std::string text = document.Dump(2, &replaced);
    printf("%s\n", text.c_str());
    if (replaced)
        fprintf(stderr, "orvik: some texts are not UTF-8; their bytes are shown as U+FFFD in "
                        "the JSON\n");
}

} // namespace orvik

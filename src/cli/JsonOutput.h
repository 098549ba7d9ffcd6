#pragma once

namespace orvik {

class Json;

// Prints a command's JSON document on standard output. Texts from files are
// bytes: what is not UTF-8 is written as U+FFFD, and one line on standard
// error says so, since the JSON then differs from the bytes in the file.
void PrintJson(const Json& document);

} // namespace orvik

// The texts that the catalogue, the printable listing and the information text must hold for a
// given database, worked out from their rules alone, without the library's code: what a test
// compares the library's buffers with.
#pragma once
#include <string>
#include <vector>

#include "ryxaop_api.h"

namespace testkit {

// A stored name as the database stand-in hands it out: at most 126 UTF-16 characters, and a
// surrogate pair that would end at character 127 left out whole.
std::wstring served_name(const std::wstring& stored);

// The English catalogue: "PAmpli Op;", then "I" + served name + ";" for every record in order.
std::wstring catalogue_text(const std::vector<std::wstring>& stored_names);

// The listing's lines before the identity line: the catalogue as read into 300,000 characters
// (299,999 and the null), split at every ";", each entry without its first character; the first
// entry makes the heading "Components RyxAop: " + entry + ":". Text after the last ";" is dropped.
std::vector<std::wstring> listing_lines(const std::wstring& catalogue);

// The identity line, from the five texts that Identity hands out: name, initials, version, web
// address and description, one blank between neighbours.
std::wstring identity_line(hostkit::RyxAop& ryx);

// `text` cut to what a buffer of `capacity` characters holds: at most capacity - 1 and the null.
std::wstring cut_to(const std::wstring& text, int capacity);

}  // namespace testkit

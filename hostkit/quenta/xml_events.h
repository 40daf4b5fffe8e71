// An XML file read through XmlLite, the reader that Windows and Wine ship, handed to a handler
// as a stream of elements and their text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quenta {

struct XmlAttribute {
    std::wstring name;  // local name
    std::wstring value;
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // An element opens; an empty element (<a/>) is followed by end() at once.
    virtual void start(const std::wstring& name, const std::vector<XmlAttribute>& attributes) = 0;
    // Character data directly inside the innermost open element (entities already resolved).
    virtual void text(std::wstring_view chars) = 0;
    // The innermost open element closes.
    virtual void end() = 0;
};

// Reads the document held in `bytes` from start to end. False when XmlLite cannot be had or the
// document is not well-formed; the handler may have seen part of it by then.
bool read_xml(std::string bytes, XmlHandler& handler);

}  // namespace quenta

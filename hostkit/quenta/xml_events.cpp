#include "xml_events.h"

#include <windows.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <string>

namespace quenta {

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID riid, void** reader, IMalloc* malloc);

// Releases a COM interface when the scope ends.
template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p) p->Release();
    }
    T* p = nullptr;
};

// Wine's reader releases its input once too often when it is destroyed still holding it; detached
// first (on every way out, a handler's exception included), both objects go with their own counts.
struct InputDetach {
    IXmlReader* reader;
    ~InputDetach() { reader->SetInput(nullptr); }
};

class XmlLite {
public:
    XmlLite() : module_(LoadLibraryW(L"xmllite.dll")) {}
    ~XmlLite() {
        if (module_) FreeLibrary(module_);
    }
    XmlLite(const XmlLite&) = delete;
    XmlLite& operator=(const XmlLite&) = delete;

    bool create(Com<IXmlReader>& reader) const {
        if (!module_) return false;
        auto create = reinterpret_cast<CreateXmlReaderFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "CreateXmlReader")));
        return create && SUCCEEDED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.p), nullptr));
    }

private:
    HMODULE module_;
};

std::wstring current_name(IXmlReader* reader) {
    const WCHAR* name = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetLocalName(&name, &length)) || !name) return std::wstring();
    return std::wstring(name, length);
}

std::wstring current_value(IXmlReader* reader) {
    const WCHAR* value = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetValue(&value, &length)) || !value) return std::wstring();
    return std::wstring(value, length);
}

std::vector<XmlAttribute> current_attributes(IXmlReader* reader) {
    std::vector<XmlAttribute> attributes;
    for (HRESULT hr = reader->MoveToFirstAttribute(); hr == S_OK; hr = reader->MoveToNextAttribute())
        attributes.push_back({current_name(reader), current_value(reader)});
    reader->MoveToElement();
    return attributes;
}

// Where the reader stands in the file, for ordering nodes.
struct Position {
    UINT line = 0;
    UINT column = 0;
    bool operator>(const Position& o) const { return line != o.line ? line > o.line : column > o.column; }
};

Position current_position(IXmlReader* reader) {
    Position p;
    reader->GetLineNumber(&p.line);
    reader->GetLinePosition(&p.column);
    return p;
}

// Wine's reader does not report a document that ends inside an element. Depending on what comes
// last, it either closes the open elements with end elements of its own, each standing where its
// start tag stands, and then ends normally; or it hands back the same node again and again
// without end. Two checks turn both into a malformed document:
// - elements, end elements and text come in file order, each after the one before (the
//   positions that Wine gives whitespace and comments are not usable for this);
// - every node takes at least one character of the file, so there are no more nodes than bytes.
class WineEndOfInputGuard {
public:
    explicit WineEndOfInputGuard(IStream* stream) {
        STATSTG stat{};
        node_limit_ = SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
    }

    // False when the node just read cannot be a node of the file.
    bool accept(IXmlReader* reader, XmlNodeType type) {
        if (++nodes_ > node_limit_) return false;
        if (type != XmlNodeType_Element && type != XmlNodeType_EndElement && type != XmlNodeType_Text &&
            type != XmlNodeType_CDATA)
            return true;
        Position here = current_position(reader);
        if (!(here > previous_)) return false;
        previous_ = here;
        return true;
    }

private:
    ULONGLONG node_limit_ = 0;
    ULONGLONG nodes_ = 0;
    Position previous_;
};

// Wine's reader ends the whole process with a failed assertion when its input ends at certain
// places: inside the name of the XML declaration ("<?xm"), right behind the declaration, right
// behind a byte-order mark. A line end after the document, which XML allows there and which
// changes nothing in it, keeps the end of the input away from all of them. It is written in the
// encoding that the first two bytes show: UTF-16 in either byte order, else a single byte.
void append_line_end(std::string& bytes) {
    const auto byte = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0x100u; };
    const bool little_endian = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0);
    const bool big_endian = (byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<');
    bytes.append(little_endian ? std::string("\n\0", 2) : big_endian ? std::string("\0\n", 2) : std::string("\n"));
}

// Walks the document; false on the first error that the reader reports.
bool walk(IXmlReader* reader, IStream* stream, XmlHandler& handler) {
    WineEndOfInputGuard guard(stream);
    XmlNodeType type;
    HRESULT hr;
    while ((hr = reader->Read(&type)) == S_OK) {
        if (!guard.accept(reader, type)) return false;
        switch (type) {
            case XmlNodeType_Element: {
                bool empty = reader->IsEmptyElement();  // asked before moving to the attributes
                std::wstring name = current_name(reader);
                handler.start(name, current_attributes(reader));
                if (empty) handler.end();
                break;
            }
            case XmlNodeType_EndElement:
                handler.end();
                break;
            case XmlNodeType_Text:
            case XmlNodeType_CDATA:
            case XmlNodeType_Whitespace:
                handler.text(current_value(reader));
                break;
            default:  // declaration, comments, processing instructions
                break;
        }
    }
    return hr == S_FALSE;
}

}  // namespace

bool read_xml(std::string bytes, XmlHandler& handler) {
    XmlLite xmllite;
    Com<IXmlReader> reader;
    if (!xmllite.create(reader)) return false;
    reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);

    append_line_end(bytes);
    Com<IStream> stream;
    stream.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    if (!stream.p) return false;
    if (FAILED(reader.p->SetInput(stream.p))) return false;
    InputDetach detach{reader.p};
    return walk(reader.p, stream.p, handler);
}

}  // namespace quenta

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UTF8.h"
#include "platform/foundation/XMLErrors.h"

#include "platform/foundation/BinaryPlistGuard.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Format.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include <plist/plist.h>

namespace kw {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

constexpr std::string_view binaryMagic = "bplist00";

// libplist reads <real> through strtod, which takes its decimal separator from the C locale: in
// German "1.5" read as 1. Property lists always use a point, so reading happens in the "C" locale,
// switched for this thread only. (Writing is not affected: libplist formats reals itself.)
template<typename Work>
void inCLocale(Work work)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    locale_t previous = uselocale(cLocale);
    work();
    uselocale(previous);
}

Result<Value> fail(std::string message)
{
    return Result<Value>::failure(std::move(message));
}

// Converts libplist's tree into ours. Returns false when the tree is nested too deeply.
bool fromPlist(plist_t node, Value& out, int depth)
{
    if (depth > PropertyList::maximumDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out = Value(value != 0);
        return true;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // libplist keeps every integer as 64 raw bits; negative numbers come back two's complement.
        out = Value(static_cast<std::int64_t>(value));
        return true;
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        out = Value(static_cast<std::int64_t>(value));
        return true;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        out = Value(value);
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        out = Value(std::string(text ? text : "", text ? length : 0));
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        Value::Data data;
        if (bytes)
            data.assign(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
        out = Value(std::move(data));
        return true;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        out = Value(Date { seconds + microseconds / 1e6 });
        return true;
    }
    case PLIST_ARRAY: {
        // libplist finds an item by index by walking the list of items for arrays read from binary
        // files, so indexing every item would take time quadratic in the length; the iterator
        // steps from one item to the next.
        Value::Array array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        bool ok = true;
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, iterator, &child);
            if (!child)
                break;
            Value item;
            ok = fromPlist(child, item, depth + 1);
            if (!ok)
                break;
            array.push_back(std::move(item));
        }
        std::free(iterator);
        out = Value(std::move(array));
        return ok;
    }
    case PLIST_DICT: {
        Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iterator, &key, &child);
            if (!child) {
                std::free(key);
                break;
            }
            Value item;
            ok = fromPlist(child, item, depth + 1);
            if (ok)
                dictionary.set(key ? key : "", std::move(item));
            std::free(key);
            if (!ok)
                break;
        }
        std::free(iterator);
        out = Value(std::move(dictionary));
        return ok;
    }
    default:
        out = Value();
        return true;
    }
}

// libplist writes a binary string from ill-formed UTF-8 that no reader accepts afterwards, which
// would make a whole archive unreadable for one stray byte in one feed entry. Hands `use` the text
// as libplist may take it, copying only text that needs repair.
template<typename Use>
auto withWritableText(const std::string& text, Use use)
{
    return isValidUTF8(text) ? use(text.c_str()) : use(validUTF8(text).c_str());
}

plist_t toPlist(const Value& value, int depth)
{
    if (depth > PropertyList::maximumDepth)
        return nullptr;
    switch (value.type()) {
    case Value::Type::Absent:
        return nullptr;
    case Value::Type::String:
        return withWritableText(*value.stringPointer(), plist_new_string);
    case Value::Type::Integer:
        return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
    case Value::Type::Real:
        return plist_new_real(*value.asReal());
    case Value::Type::Boolean:
        return plist_new_bool(*value.asBoolean() ? 1 : 0);
    case Value::Type::Data: {
        auto& data = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Type::Date: {
        double when = value.asDate()->secondsSinceReferenceDate;
        double seconds = std::floor(when);
        seconds = std::clamp(seconds, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
        auto micro = static_cast<int32_t>(std::lround((when - seconds) * 1e6));
        if (micro >= 1000000)
            micro = 999999;
        return plist_new_date(static_cast<int32_t>(seconds), micro);
    }
    case Value::Type::Array: {
        plist_t array = plist_new_array();
        for (auto& item : *value.asArray()) {
            plist_t child = toPlist(item, depth + 1);
            if (!child && !item.isAbsent()) {
                plist_free(array);
                return nullptr;
            }
            if (child)
                plist_array_append_item(array, child);
        }
        return array;
    }
    case Value::Type::Dictionary: {
        plist_t dictionary = plist_new_dict();
        for (auto& [key, item] : *value.asDictionary()) {
            plist_t child = toPlist(item, depth + 1);
            if (!child && !item.isAbsent()) {
                plist_free(dictionary);
                return nullptr;
            }
            if (child)
                withWritableText(key, [&](const char* text) { plist_dict_set_item(dictionary, text, child); });
        }
        return dictionary;
    }
    }
    return nullptr;
}

// libplist reads, and frees, XML documents recursively: a few hundred thousand nested containers
// overflow the stack. Counting the open array and dict elements first keeps such a file an error.
bool xmlNestingExceeds(std::string_view bytes, int maximumDepth)
{
    int depth = 0;
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        std::string_view tag = bytes.substr(at + 1);
        bool closing = tag.starts_with('/');
        if (closing)
            tag.remove_prefix(1);
        size_t nameLength = tag.starts_with("array") ? 5 : tag.starts_with("dict") ? 4 : 0;
        if (nameLength == 0 || tag.size() <= nameLength)
            continue;
        char after = tag[nameLength];
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\r' && after != '\n')
            continue;
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        size_t end = tag.find('>');
        if (end != std::string_view::npos && end > 0 && tag[end - 1] == '/')
            continue; // <array/>
        if (++depth > maximumDepth + 1)
            return true;
    }
    return false;
}

// Where a hand-edited property list most likely lost a closing tag. libxml2 notices only where
// the tags stop matching, which for a missing </dict> is often the end of the document ("line 147:
// Opening and ending tag mismatch: dict line 3 and plist") when the one missing belongs at line
// 20. Editors, and the tools that write property lists, indent each element by its depth: the
// element whose closing tag stands further left than its opening tag is the one left open, its
// parent's closing tag having closed it. Nothing when the indentation does not tell.
std::optional<std::string> unclosedByIndentation(std::string_view text)
{
    struct Open {
        std::string_view name;
        int line;
        long indent; // -1 when something precedes the tag on its line
    };
    std::vector<Open> open;
    int line = 1;
    size_t lineStart = 0;
    auto advanceTo = [&](size_t end) {
        for (size_t k = lineStart; k < end; ++k) {
            if (text[k] == '\n') {
                ++line;
                lineStart = k + 1;
            }
        }
    };
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        advanceTo(i);
        auto rest = text.substr(i);
        std::string_view endMark;
        if (rest.starts_with("<!--"))
            endMark = "-->";
        else if (rest.starts_with("<![CDATA["))
            endMark = "]]>";
        else if (rest.starts_with("<?"))
            endMark = "?>";
        else if (rest.starts_with("<!"))
            endMark = ">";
        size_t end = text.find(endMark.empty() ? std::string_view(">") : endMark, i);
        if (end == std::string_view::npos)
            return std::nullopt;
        if (!endMark.empty()) {
            i = end + endMark.size();
            continue;
        }
        int tagLine = line;
        bool firstOnLine = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(lineStart), text.begin() + static_cast<std::ptrdiff_t>(i),
                                       [](char c) { return c == ' ' || c == '\t'; });
        long indent = firstOnLine ? static_cast<long>(i - lineStart) : -1;
        std::string_view tag = text.substr(i + 1, end - i - 1);
        i = end + 1;
        bool closing = tag.starts_with('/');
        if (closing)
            tag.remove_prefix(1);
        if (!closing && tag.ends_with('/'))
            continue; // <true/>
        std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (!closing) {
            if (open.size() >= 4096)
                return std::nullopt;
            open.push_back({ name, tagLine, indent });
            continue;
        }
        if (open.empty() || open.back().name != name)
            return std::nullopt; // where the tags stop matching libxml2 says as much as can be said
        Open top = open.back();
        open.pop_back();
        if (top.indent >= 0 && indent >= 0 && indent < top.indent && top.line != tagLine)
            return stringWithFormat("line %d: <%@> is not closed", top.line, std::string(top.name));
    }
    return std::nullopt;
}

// libplist says only that a document did not parse. For text documents, libxml2 can say where
// and why, which is what someone fixing a broken global.plist needs.
std::string explainTextFailure(std::string_view bytes)
{
    prepareXMLOnThisThread();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return "not a property list";
    // The first error is the one that explains a document; libxml2's "last error" is usually a
    // consequence such as "premature end of data".
    std::string first;
    context->_private = &first;
    context->sax->serror = [](void* userData, xmlErrorPtr error) {
        auto* owner = static_cast<xmlParserCtxtPtr>(userData);
        auto* message = static_cast<std::string*>(owner->_private);
        if (message->empty() && error && error->message && error->level >= XML_ERR_ERROR)
            *message = stringWithFormat("line %d: %@", error->line, error->message);
    };
    std::string message;
    xmlDocPtr document = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), "plist", nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) {
        message = first.empty() ? std::string("not a property list") : first;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        if (auto unclosed = unclosedByIndentation(bytes); unclosed && !first.empty())
            message = *unclosed + " (the parser stopped at " + message + ")";
    } else {
        xmlNodePtr root = xmlDocGetRootElement(document);
        if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "plist") != 0)
            message = stringWithFormat("root element is <%@>, not <plist>", root ? reinterpret_cast<const char*>(root->name) : "");
        else
            message = "the <plist> element holds no valid property list";
        xmlFreeDoc(document);
    }
    xmlFreeParserCtxt(context);
    return message;
}

} // namespace

Result<Value> PropertyList::read(std::span<const std::uint8_t> bytes, std::uint64_t maximumExpandedBytes)
{
    return read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maximumExpandedBytes);
}

Status PropertyList::checkExpansion(std::string_view bytes, std::uint64_t maximumExpandedBytes)
{
    if (bytes.substr(0, binaryMagic.size()) != binaryMagic)
        return Status::success();
    // Without shared containers a node costs at least a byte of references, and text or data its
    // own bytes; the allowance over that leaves room for the sharing writers do on their own
    // (libplist stores equal strings once, so a feed whose entries repeat one long text writes
    // small), never for fan-out. The node bound is absolute: libplist spends about a hundred bytes
    // on each node it makes.
    std::uint64_t size = bytes.size();
    BinaryPropertyListLimits limits;
    limits.maximumNodes = std::min<std::uint64_t>(2 * size + (std::uint64_t(1) << 17), std::uint64_t(1) << 24);
    limits.maximumBytes = std::max(std::min<std::uint64_t>(16 * size + (std::uint64_t(16) << 20), std::uint64_t(256) << 20),
                                   maximumExpandedBytes);
    limits.maximumDepth = maximumDepth;
    return checkBinaryPropertyList(bytes, limits);
}

Result<Value> PropertyList::read(std::string_view bytes, std::uint64_t maximumExpandedBytes)
{
    if (bytes.empty())
        return fail("empty document");
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return fail("document too large");
    bool binary = bytes.substr(0, binaryMagic.size()) == binaryMagic;
    if (binary) {
        if (auto guard = checkExpansion(bytes, maximumExpandedBytes); !guard)
            return fail(guard.error());
    }
    if (!binary && xmlNestingExceeds(bytes, maximumDepth))
        return fail(stringWithFormat("property list nested deeper than %d levels", maximumDepth));
    plist_t root = nullptr;
    inCLocale([&] {
        if (binary)
            plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        else
            plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    });
    PlistPtr owner(root);
    if (!root)
        return fail(binary ? "binary property list is damaged" : explainTextFailure(bytes));
    Value value;
    if (!fromPlist(root, value, 0))
        return fail(stringWithFormat("property list nested deeper than %d levels", maximumDepth));
    return value;
}

Result<Value> PropertyList::readFile(const std::filesystem::path& path)
{
    auto bytes = readFileBytes(path);
    if (!bytes)
        return fail(bytes.error());
    auto value = read(std::span<const std::uint8_t>(bytes.value()));
    if (!value)
        return fail(stringWithFormat("%@: %@", path.string(), value.error()));
    return value;
}

Result<std::vector<std::uint8_t>> PropertyList::write(const Value& value, Format format)
{
    using R = Result<std::vector<std::uint8_t>>;
    if (value.isAbsent())
        return R::failure("nothing to write");
    PlistPtr root(toPlist(value, 0));
    if (!root)
        return R::failure(stringWithFormat("property list nested deeper than %d levels", maximumDepth));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    if (!out)
        return R::failure("property list could not be written");
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    if (format == Format::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return bytes;
}

Status PropertyList::writeFile(const std::filesystem::path& path, const Value& value, Format format)
{
    auto bytes = write(value, format);
    if (!bytes)
        return Status::failure(stringWithFormat("%@: %@", path.string(), bytes.error()));
    return writeFileAtomically(path, bytes.value());
}

} // namespace kw

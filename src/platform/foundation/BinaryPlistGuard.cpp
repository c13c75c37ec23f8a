#include "platform/foundation/BinaryPlistGuard.h"

#include "platform/foundation/Format.h"

#include <vector>

namespace kw {

namespace {

constexpr size_t headerSize = 8; // "bplist00"
constexpr size_t trailerSize = 32;

// The high four bits of an object's marker byte: what kind of object follows.
enum class ObjectType : unsigned char {
    Simple = 0x0, // null, false, true or fill, told apart by the low four bits
    Integer = 0x1,
    Real = 0x2,
    Date = 0x3,
    Data = 0x4,
    ASCIIString = 0x5,
    UTF16String = 0x6,
    UID = 0x8,
    Array = 0xA,
    Set = 0xC,
    Dictionary = 0xD,
};

ObjectType objectType(unsigned char marker)
{
    return static_cast<ObjectType>(marker >> 4);
}

// Low four bits of a string, data or container marker that say the element count did not fit
// there and follows as an integer object.
constexpr unsigned char countFollows = 0xF;

bool isContainer(ObjectType type)
{
    return type == ObjectType::Array || type == ObjectType::Set || type == ObjectType::Dictionary;
}

std::uint64_t readBigEndian(const unsigned char* bytes, size_t size)
{
    std::uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// What one object turns into when every reference is copied.
struct Expansion {
    std::uint64_t nodes = 0;
    std::uint64_t bytes = 0;
};

class Walker {
public:
    Walker(std::string_view bytes, const BinaryPropertyListLimits& limits)
        : m_bytes(reinterpret_cast<const unsigned char*>(bytes.data()))
        , m_size(bytes.size())
        , m_limits(limits)
    {
    }

    Status run()
    {
        if (m_size < headerSize + trailerSize)
            return Status::failure("binary property list is truncated");
        // Six unused bytes, the two widths, then three 8-byte numbers.
        const unsigned char* trailer = m_bytes + m_size - trailerSize;
        m_offsetSize = trailer[6];
        m_referenceSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        std::uint64_t top = readBigEndian(trailer + 16, 8);
        std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return Status::failure("binary property list has a damaged trailer");
        std::uint64_t tableEnd = m_size - trailerSize;
        if (m_objectCount == 0 || top >= m_objectCount || tableOffset < headerSize || tableOffset > tableEnd
            || m_objectCount > (tableEnd - tableOffset) / m_offsetSize)
            return Status::failure("binary property list has a damaged object table");
        m_table = m_bytes + tableOffset;
        m_tableOffset = tableOffset;
        m_expanded.assign(m_objectCount, Expansion {});
        Expansion total;
        return expand(top, 0, total);
    }

private:
    // Marks in Expansion::nodes: a real object is at least one node.
    static constexpr std::uint64_t unknown = 0;
    static constexpr std::uint64_t visiting = ~std::uint64_t(0);

    Status expand(std::uint64_t index, int depth, Expansion& result)
    {
        if (depth > m_limits.maximumDepth)
            return Status::failure(stringWithFormat("property list nested deeper than %d levels", m_limits.maximumDepth));
        Expansion& known = m_expanded[index];
        if (known.nodes == visiting)
            return Status::failure("binary property list refers to itself");
        if (known.nodes != unknown) {
            result = known;
            return Status::success();
        }
        std::uint64_t offset = readBigEndian(m_table + index * m_offsetSize, m_offsetSize);
        if (offset < headerSize || offset >= m_tableOffset)
            return Status::failure("binary property list has an object outside its data");
        ObjectType type = objectType(m_bytes[offset]);
        Expansion total { 1, 0 };
        if (isContainer(type)) {
            std::uint64_t position = 0;
            std::uint64_t count = 0;
            if (!readCount(offset, count, position))
                return Status::failure("binary property list has a damaged count");
            // A dictionary lists its key references, then its value references.
            std::uint64_t references = type == ObjectType::Dictionary ? count * 2 : count;
            if (count > m_tableOffset || references > (m_tableOffset - position) / m_referenceSize)
                return Status::failure("binary property list has a container larger than its data");
            m_expanded[index].nodes = visiting;
            for (std::uint64_t i = 0; i < references; ++i) {
                std::uint64_t child = readBigEndian(m_bytes + position + i * m_referenceSize, m_referenceSize);
                if (child >= m_objectCount)
                    return Status::failure("binary property list refers to a missing object");
                if (type == ObjectType::Dictionary && i < count && keyHasNul(child))
                    return Status::failure("binary property list has a key with a NUL character");
                Expansion childExpansion;
                if (auto status = expand(child, depth + 1, childExpansion); !status)
                    return status;
                // Each is within the limits, so the sums cannot overflow before they are compared.
                total.nodes += childExpansion.nodes;
                total.bytes += childExpansion.bytes;
                if (auto status = checkLimits(total); !status)
                    return status;
            }
        } else if (type == ObjectType::ASCIIString || type == ObjectType::UTF16String || type == ObjectType::Data) {
            std::uint64_t position = 0;
            std::uint64_t count = 0;
            if (!readCount(offset, count, position))
                return Status::failure("binary property list has a damaged count");
            std::uint64_t unit = type == ObjectType::UTF16String ? 2 : 1;
            if (count > (m_tableOffset - position) / unit)
                return Status::failure("binary property list has a string or data object running past its data");
            // UTF-16 is read into UTF-8, up to three bytes for each unit.
            total.bytes = type == ObjectType::UTF16String ? count * 3 : count;
            if (auto status = checkLimits(total); !status)
                return status;
        }
        m_expanded[index] = total;
        result = total;
        return Status::success();
    }

    Status checkLimits(const Expansion& expansion) const
    {
        if (expansion.nodes > m_limits.maximumNodes || expansion.bytes > m_limits.maximumBytes)
            return Status::failure("binary property list expands beyond any real document");
        return Status::success();
    }

    // The element count of the object at `offset` (in its marker, or in the integer after it) and
    // where its contents start; false when that integer is damaged.
    bool readCount(std::uint64_t offset, std::uint64_t& count, std::uint64_t& position) const
    {
        position = offset + 1;
        count = m_bytes[offset] & 0x0F;
        if (count != countFollows)
            return true;
        if (position >= m_tableOffset || objectType(m_bytes[position]) != ObjectType::Integer)
            return false;
        // An integer's low four bits are the power of two of its width in bytes.
        size_t width = size_t(1) << (m_bytes[position] & 0x0F);
        if (width > 8 || position + 1 + width > m_tableOffset)
            return false;
        count = readBigEndian(m_bytes + position + 1, width);
        position += 1 + width;
        return true;
    }

    // libplist aborts the process on a dictionary key with a NUL inside (its text and length no
    // longer agree), so such a file must be refused before it gets there. Keys are ASCII or
    // UTF-16 string objects; anything else libplist refuses by itself.
    bool keyHasNul(std::uint64_t index) const
    {
        std::uint64_t offset = readBigEndian(m_table + index * m_offsetSize, m_offsetSize);
        if (offset < headerSize || offset >= m_tableOffset)
            return false;
        ObjectType type = objectType(m_bytes[offset]);
        if (type != ObjectType::ASCIIString && type != ObjectType::UTF16String)
            return false;
        std::uint64_t position = 0;
        std::uint64_t count = 0;
        if (!readCount(offset, count, position))
            return false;
        size_t unit = type == ObjectType::ASCIIString ? 1 : 2;
        std::uint64_t available = (m_tableOffset - position) / unit;
        for (std::uint64_t i = 0; i < count && i < available; ++i) {
            const unsigned char* character = m_bytes + position + i * unit;
            if (character[0] == 0 && (unit == 1 || character[1] == 0))
                return true;
        }
        return false;
    }

    const unsigned char* m_bytes;
    size_t m_size;
    BinaryPropertyListLimits m_limits;
    unsigned m_offsetSize = 0;
    unsigned m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    const unsigned char* m_table = nullptr;
    std::uint64_t m_tableOffset = 0;
    std::vector<Expansion> m_expanded;
};

} // namespace

Status checkBinaryPropertyList(std::string_view bytes, const BinaryPropertyListLimits& limits)
{
    return Walker(bytes, limits).run();
}

} // namespace kw

/*
 * Implements the buffered object archive. Storing fills a 4096-byte buffer that Flush hands to the
 * stream, and loading refills that buffer through FillBuffer; every primitive is put together byte
 * by byte in little-endian order. Class and object references are 16-bit tags, with a 32-bit
 * escape for large indexes. Writer and reader number classes and objects in the same order from 1,
 * so storeMap_ and loadArray_ give the same index to the same item. Sizes read from the data go
 * through RequireBytes before anything is allocated.
 */
#include "platform/archive/Archive.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace orvik {

namespace {

// Formats a tag or index for error messages, for example 300 as "0x12C".
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Keeps a nesting count balanced through exceptions.
class NestingGuard {
public:
    explicit NestingGuard(int& n) : n_(n) { ++n_; }
    ~NestingGuard() { --n_; }

private:
    int& n_;
};

} // namespace

Archive::Archive(ArchiveStream& stream, Mode mode, void* context)
    : stream_(stream), mode_(mode), context_(context), buffer_(new uint8_t[kBufferSize]) {
    // With this placeholder, loadArray_.size() equals mapCount_ throughout loading, so each entry
    // sits at the index the writer gave it.
    if (mode_ == load)
        loadArray_.push_back(LoadEntry{}); // index 0 is the null reference
}

Archive::~Archive() {
    // Only a storing archive that is not yet closed can still hold buffered bytes for the stream.
    if (mode_ == store && !closed_) {
        try {
            Flush();
        } catch (...) {
            // A destructor cannot report; callers that care call Close().
        }
    }
}

void Archive::Flush() {
    if (mode_ != store || bufPos_ == 0)
        return;
    size_t n = bufPos_;
    // bufPos_ is cleared before the stream write, so if Write throws, the bytes are dropped and a
    // later Flush or the destructor does not send them again.
    bufPos_ = 0;
    stream_.Write(buffer_.get(), n);
    stream_.Flush();
}

void Archive::Close() {
    if (closed_)
        return;
    if (mode_ == store)
        Flush();
    closed_ = true;
}

void Archive::Write(const void* data, size_t count) {
    if (mode_ != store)
        throw ArchiveException(ArchiveException::readOnly, "");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // Copies in chunks of at most the free room and flushes whenever the buffer is full; 10000
        // bytes into an empty buffer cause two full 4096-byte flushes and leave 1808 bytes
        // buffered.
        size_t room = kBufferSize - bufPos_;
        if (room == 0) {
            Flush();
            room = kBufferSize;
        }
        size_t n = count < room ? count : room;
        memcpy(buffer_.get() + bufPos_, p, n);
        bufPos_ += n;
        p += n;
        count -= n;
    }
}

void Archive::FillBuffer(size_t needed) {
    // Moves the unread rest to the front and reads until `needed` bytes are
    // buffered or the stream ends.
    size_t rest = bufEnd_ - bufPos_;
    if (bufPos_ > 0 && rest > 0)
        memmove(buffer_.get(), buffer_.get() + bufPos_, rest);
    bufPos_ = 0;
    bufEnd_ = rest;
    while (bufEnd_ < needed) {
        // Each read asks for all the free room, so the buffer may end up holding more than
        // `needed`; a zero return is taken as the end of the stream.
        size_t got = stream_.Read(buffer_.get() + bufEnd_, kBufferSize - bufEnd_);
        if (got == 0)
            break;
        bufEnd_ += got;
    }
}

void Archive::Read(void* data, size_t count) {
    if (mode_ != load)
        throw ArchiveException(ArchiveException::writeOnly, "");
    uint8_t* p = static_cast<uint8_t*>(data);
    while (count > 0) {
        // Refills only once the buffer is drained, so FillBuffer starts from an empty buffer and a
        // bufEnd_ still at zero means the stream has no more bytes.
        if (bufPos_ == bufEnd_) {
            FillBuffer(1);
            if (bufEnd_ == 0)
                throw ArchiveException(ArchiveException::endOfFile, "");
        }
        size_t avail = bufEnd_ - bufPos_;
        size_t n = count < avail ? count : avail;
        memcpy(p, buffer_.get() + bufPos_, n);
        bufPos_ += n;
        p += n;
        count -= n;
    }
}

// Counts unread buffered bytes plus what the stream holds past its position; a position beyond the
// length adds nothing.
uint64_t Archive::BytesLeft() const {
    uint64_t inStream = 0;
    uint64_t len = stream_.GetLength(), pos = stream_.GetPosition();
    if (len > pos)
        inStream = len - pos;
    return (bufEnd_ - bufPos_) + inStream;
}

void Archive::RequireBytes(uint64_t count, uint64_t itemSize) const {
    // Divides instead of multiplying, so a huge stored count cannot overflow the check; 1000
    // two-byte units with 1500 bytes left fail, because 1000 > 750.
    if (itemSize != 0 && count > BytesLeft() / itemSize)
        throw ArchiveException(ArchiveException::endOfFile,
                               "stored size " + std::to_string(count) + " exceeds the data");
}

void Archive::WriteWord(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
}

void Archive::WriteDword(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Write(b, 4);
}

void Archive::WriteDouble(double v) {
    uint64_t bits;
    // The double's bits are copied whole and written low byte first, whatever the host's byte
    // order, so ReadDouble can reverse this exactly.
    memcpy(&bits, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(bits >> (8 * i));
    Write(b, 8);
}

void Archive::WriteText(std::string_view text) {
    size_t n = text.size();
    // Under 255 the length is one byte; up to 0xFFFD it is 0xFF and a word; longer texts get 0xFF,
    // the word 0xFFFF and a dword. A word length of 0xFFFE is never written, because ReadText
    // takes it as the wide-text marker. A 300-byte text starts FF 2C 01.
    if (n < 0xFF) {
        WriteByte(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        WriteByte(0xFF);
        WriteWord(static_cast<uint16_t>(n));
    } else {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(static_cast<uint32_t>(n));
    }
    Write(text.data(), n);
}

void Archive::WriteCount(uint32_t count) {
    // Counts below 0xFFFF take one word; larger ones take the word 0xFFFF and a dword, so 70000
    // becomes FF FF 70 11 01 00.
    if (count < 0xFFFF) {
        WriteWord(static_cast<uint16_t>(count));
    } else {
        WriteWord(0xFFFF);
        WriteDword(count);
    }
}

uint8_t Archive::ReadByte() {
    uint8_t v;
    Read(&v, 1);
    return v;
}

uint16_t Archive::ReadWord() {
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Archive::ReadDword() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

double Archive::ReadDouble() {
    uint8_t b[8];
    Read(b, 8);
    uint64_t bits = 0;
    // Builds the bits from the last byte down, the inverse of WriteDouble's order.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

std::string Archive::ReadText() {
    bool wide = false;
    // Decodes WriteText's prefix: one byte, or 0xFF and a word, or 0xFF, 0xFFFF and a dword.
    uint32_t length = ReadByte();
    if (length == 0xFF) {
        uint16_t w = ReadWord();
        if (w == 0xFFFE) {
            // A two-byte-character text: the prefix follows again.
            wide = true;
            length = ReadByte();
            if (length == 0xFF) {
                w = ReadWord();
                length = w == 0xFFFF ? ReadDword() : w;
            }
        } else {
            length = w == 0xFFFF ? ReadDword() : w;
        }
    }
    if (!wide) {
        RequireBytes(length);
        std::string text(length, '\0');
        Read(text.data(), length);
        return text;
    }
    // `length` counts 16-bit units, so twice as many bytes must remain; this check also bounds the
    // reserve below.
    RequireBytes(length, 2);
    std::string text;
    text.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = ReadWord();
        // A high surrogate followed by another unit is combined with it, and the pair uses two
        // units of the count: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
            uint32_t low = ReadWord();
            ++i;
            // A second unit that is not a low surrogate is still consumed, and the pair becomes
            // U+FFFD.
            if (low >= 0xDC00 && low < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            else
                c = 0xFFFD;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A lone low surrogate, or a high surrogate in the last unit, becomes U+FFFD.
            c = 0xFFFD;
        }
        // Stored as UTF-8.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two UTF-8 bytes for code points up to 0x7FF: 0xE9 becomes C3 A9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

uint32_t Archive::ReadCount() {
    uint16_t w = ReadWord();
    return w == 0xFFFF ? ReadDword() : w;
}

void Archive::CheckMapCount() const {
    // The largest index ever given out is 0x7FFFFFFD, so an index never reaches the 0x80000000
    // class bit of a big tag.
    if (mapCount_ >= kMaxMapCount)
        throw ArchiveException(ArchiveException::badIndex, "too many objects");
}

void Archive::WriteClass(const RuntimeClass* cls) {
    if (mode_ != store)
        throw ArchiveException(ArchiveException::readOnly, "");
    auto it = storeMap_.find(cls);
    if (it != storeMap_.end()) {
        uint32_t index = it->second;
        // A known class is written as a back reference. A small index rides in one word with bit
        // 0x8000 set (index 5 gives 0x8005); a larger one follows the word 0x7FFF as a dword with
        // bit 31 set.
        if (index < kBigObjectTag) {
            WriteWord(static_cast<uint16_t>(kClassTag | index));
        } else {
            WriteWord(kBigObjectTag);
            WriteDword(kBigClassTag | index);
        }
        return;
    }
    CheckMapCount();
    // The class takes the next shared index before its definition is written, just as the reader
    // appends its entry on reading it. The definition is 0xFFFF, the schema's low 16 bits, the
    // name's length and its bytes.
    storeMap_.emplace(cls, mapCount_++);
    WriteWord(kNewClassTag);
    WriteWord(cls->StoredSchema());
    size_t len = strlen(cls->className);
    WriteWord(static_cast<uint16_t>(len));
    Write(cls->className, len);
}

void Archive::WriteObject(const PersistentObject* object) {
    if (mode_ != store)
        throw ArchiveException(ArchiveException::readOnly, "");
    if (object == nullptr) {
        WriteWord(kNullTag);
        return;
    }
    auto it = storeMap_.find(object);
    if (it != storeMap_.end()) {
        uint32_t index = it->second;
        if (index < kBigObjectTag) {
            // An object back reference is the bare index, so tag 0 stays free for null and no
            // class bit is set; indexes from 0x7FFF up use the 0x7FFF escape and a dword.
            WriteWord(static_cast<uint16_t>(index));
        } else {
            WriteWord(kBigObjectTag);
            WriteDword(index);
        }
        return;
    }
    // The class reference comes first, and the object takes its index before Serialize runs, so
    // references to it from inside its own data resolve to it. The first object of a new class
    // gets index 2, after its class takes 1.
    WriteClass(object->GetRuntimeClass());
    CheckMapCount();
    storeMap_.emplace(object, mapCount_++);
    // Writing is logically const for the object.
    const_cast<PersistentObject*>(object)->Serialize(*this);
}

uint32_t Archive::ReadTag(uint16_t* wordTag) {
    uint16_t w = ReadWord();
    *wordTag = w;
    if (w == kBigObjectTag)
        return ReadDword();
    // Moves the word's class bit to bit 31, so small and big tags are tested alike: 0x8005 becomes
    // 0x80000005 and object 12 stays 12. A new-class word (0xFFFF) is told apart by `wordTag`, not
    // by this value.
    return (static_cast<uint32_t>(w & kClassTag) << 16) | (w & ~kClassTag);
}

const RuntimeClass* Archive::ReadClassAfterTag(uint16_t wordTag, uint32_t tag,
                                               const RuntimeClass* required, uint32_t* schemaOut) {
    const RuntimeClass* cls = nullptr;
    uint32_t schema = 0;
    if (wordTag == kNewClassTag) {
        schema = ReadWord();
        uint16_t len = ReadWord();
        RequireBytes(len);
        std::string name(len, '\0');
        Read(name.data(), len);
        cls = RuntimeClass::FromName(name);
        if (cls == nullptr)
            throw ArchiveException(ArchiveException::badClass, "unknown class \"" + name + "\"");
        // Only versionable classes accept a different stored schema; for any other class it must
        // equal the low 16 bits of the class's own schema.
        if (!cls->IsVersionable() && schema != cls->StoredSchema())
            throw ArchiveException(ArchiveException::badSchema,
                                   name + " schema " + std::to_string(schema));
        CheckMapCount();
        LoadEntry e;
        e.cls = cls;
        e.schema = schema;
        loadArray_.push_back(e);
        ++mapCount_;
    } else {
        uint32_t index = tag & ~kBigClassTag;
        // A class back reference needs the class bit, a nonzero index within what has been read,
        // and an entry that holds a class rather than an object.
        if ((tag & kBigClassTag) == 0 || index == 0 || index >= loadArray_.size() ||
            loadArray_[index].cls == nullptr)
            throw ArchiveException(ArchiveException::badIndex, "class index " + Hex(index));
        cls = loadArray_[index].cls;
        schema = loadArray_[index].schema;
    }
    if (required != nullptr && !cls->IsDerivedFrom(required))
        throw ArchiveException(ArchiveException::badClass,
                               std::string(cls->className) + " is not a " + required->className);
    if (schemaOut)
        *schemaOut = schema;
    return cls;
}

const RuntimeClass* Archive::ReadClass(const RuntimeClass* required, uint32_t* schema) {
    if (mode_ != load)
        throw ArchiveException(ArchiveException::writeOnly, "");
    uint16_t wordTag;
    uint32_t tag = ReadTag(&wordTag);
    // Only a class definition or a class back reference is accepted here; an object tag is an
    // error.
    if (wordTag != kNewClassTag && (tag & kBigClassTag) == 0)
        throw ArchiveException(ArchiveException::badIndex, "expected a class, found " + Hex(tag));
    return ReadClassAfterTag(wordTag, tag, required, schema);
}

uint32_t Archive::GetObjectSchema() {
    uint32_t s = objectSchema_;
    objectSchema_ = 0xFFFFFFFFu;
    return s;
}

PersistentObject* Archive::ReadObject(const RuntimeClass* required) {
    if (mode_ != load)
        throw ArchiveException(ArchiveException::writeOnly, "");
    uint16_t wordTag;
    uint32_t tag = ReadTag(&wordTag);
    if (wordTag != kNewClassTag && (tag & kBigClassTag) == 0) {
        // A reference to an object already read (or null).
        if (tag == 0)
            return nullptr;
        // The index must name an object entry read before; a class entry or an index not yet
        // reached is rejected.
        if (tag >= loadArray_.size() || loadArray_[tag].object == nullptr)
            throw ArchiveException(ArchiveException::badIndex, "object index " + Hex(tag));
        PersistentObject* object = loadArray_[tag].object;
        if (required != nullptr && !object->IsKindOf(required))
            throw ArchiveException(ArchiveException::badClass,
                                   std::string(object->GetRuntimeClass()->className) +
                                       " is not a " + required->className);
        return object;
    }
    // Only new objects recurse into Serialize, so only they count toward the nesting limit; the
    // guard takes the count back on any exit, including an exception.
    if (nesting_ >= kMaxNesting)
        throw ArchiveException(ArchiveException::generic, "objects nested too deeply");
    NestingGuard guard(nesting_);
    uint32_t schema = 0;
    const RuntimeClass* cls = ReadClassAfterTag(wordTag, tag, required, &schema);
    PersistentObject* object = cls->CreateObject();
    if (object == nullptr)
        throw ArchiveException(ArchiveException::badClass,
                               std::string(cls->className) + " cannot be created");
    // Counted objects are released by the reader's failure handling; they
    // may be gone by the time Serialize's exception arrives here.
    const bool counted = object->IsRefCounted();
    // When the map is full, CheckMapCount throws next. An uncounted object is deleted first so
    // that it is not leaked, while a counted one is left to the failure handling of whatever reads
    // it.
    if (mapCount_ >= kMaxMapCount && !counted)
        delete object;
    CheckMapCount();
    // The object is registered before Serialize, so references to it inside its own data, or in a
    // cycle, find it.
    const size_t index = loadArray_.size();
    LoadEntry e;
    e.object = object;
    loadArray_.push_back(e);
    ++mapCount_;
    // The outer object's pending schema is saved and restored around Serialize, so a nested read
    // does not leave its own schema behind for the outer object.
    uint32_t saved = objectSchema_;
    objectSchema_ = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        objectSchema_ = saved;
        if (!counted) {
            // Nobody else will ever see it; a later reference to it is a bad
            // index, not a dangling pointer.
            loadArray_[index].object = nullptr;
            delete object;
        }
        throw;
    }
    objectSchema_ = saved;
    return object;
}

} // namespace orvik

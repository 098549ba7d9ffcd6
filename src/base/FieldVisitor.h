#pragma once

#include "base/RefPtr.h"
#include "platform/archive/Archive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvik {

// A field's value as a listing shows it: integers, real numbers and texts.
using FieldValue = std::variant<int64_t, double, std::string>;

// The one description of what an object keeps. A class walks its fields in
// the order the archive holds them (its base class's first) and names each
// to the visitor; the kind of visitor decides what happens to them: the
// storing archive writes the values, the loading archive reads them into
// the fields (with the same checks, so that damaged bytes end in the same
// ArchiveException), and a listing (`orvik dump --json`) records them by
// name. A field kept only under a flag or from some schema on is visited
// under that condition, so that all three see the same fields.
class FieldVisitor {
public:
    // The version of an object that is not being read.
    static constexpr uint32_t kCurrentVersion = 0xFFFFFFFFu;

    virtual ~FieldVisitor() = default;

    // Whether the visit fills the fields from stored values. What follows a
    // read (clearing caches, checks of the whole object) runs only then.
    virtual bool IsLoading() const { return false; }
    // The archive of a storing or loading visit; null for a listing.
    virtual Archive* GetArchive() { return nullptr; }
    // The stored schema of the object being read (versionable classes), or
    // kCurrentVersion when none is known: always so when storing or listing.
    virtual uint32_t Version() { return kCurrentVersion; }

    // Primitives as the archive keeps them: a 32-bit integer, a 32-bit and a
    // 16-bit unsigned word, a double, a length-prefixed text.
    virtual void Field(std::string_view name, int32_t& value) = 0;
    virtual void Field(std::string_view name, uint32_t& value) = 0;
    virtual void Field(std::string_view name, uint16_t& value) = 0;
    virtual void Field(std::string_view name, double& value) = 0;
    virtual void Field(std::string_view name, std::string& value) = 0;

    // A field whose stored value does not go straight into it: `take` gets
    // the value read and either returns what the field keeps (a clamp) or
    // sets it itself (returning nothing). The field is not touched before.
    template <class T, class Take> void Field(std::string_view name, T& value, Take take) {
        T stored = value;
        Field(name, stored);
        if (!IsLoading())
            return;
        if constexpr (std::is_void_v<std::invoke_result_t<Take&, T>>)
            take(std::move(stored));
        else
            value = take(std::move(stored));
    }

    // An array field: see Array.
    template <class T> void Field(std::string_view name, std::vector<T>& values) {
        Array(name, values);
    }

    // A field kept only when `kept`; a read that finds none sets `absent`.
    template <class T, class U>
    void Optional(bool kept, std::string_view name, T& value, U&& absent) {
        if (kept)
            Field(name, value);
        else if (IsLoading())
            value = std::forward<U>(absent);
    }

    // The count of the items that follow, as the archive keeps counts. A
    // count read that the bytes left cannot hold (`itemSize` bytes at least
    // each) ends the read before anything is allocated.
    virtual void Count(std::string_view name, uint32_t& count, uint64_t itemSize) = 0;
    // Ends a read unless `count` items of `itemSize` bytes can still be read
    // (called before anything sized by a stored value is allocated).
    virtual void Require(uint64_t, uint64_t) {}

    // A counted array of primitives, as the class library keeps its arrays:
    // the count, then the values. A listing shows its length.
    template <class T> void Array(std::string_view name, std::vector<T>& values) {
        if (!GetArchive()) {
            Listed(name, static_cast<int64_t>(values.size()));
            return;
        }
        uint32_t count = static_cast<uint32_t>(values.size());
        Count(name, count, sizeof(T));
        if (IsLoading())
            values.assign(count, T{});
        for (T& v : values)
            Field(name, v);
    }

    // A reference to an object of class T (written once, referred to by
    // index after); a listing shows `listed` for it. A reference read to an
    // object of another class is refused by the archive.
    template <class T> void Object(std::string_view name, RefPtr<T>& ref, FieldValue listed = {}) {
        if (Archive* ar = GetArchive()) {
            if (IsLoading())
                ref = ar->ReadObjectOf<T>();
            else
                ar->WriteObject(ref.get());
        } else {
            Listed(name, std::move(listed));
        }
    }
    template <class T>
    void Object(std::string_view name, std::unique_ptr<T>& ref, FieldValue listed = {}) {
        if (Archive* ar = GetArchive()) {
            if (IsLoading())
                ref.reset(ar->ReadObjectOf<T>());
            else
                ar->WriteObject(ref.get());
        } else {
            Listed(name, std::move(listed));
        }
    }
    // A reference read as any counted object and refused with `refusal`
    // (a badClass ArchiveException) unless it is a T or null.
    template <class T>
    void Object(std::string_view name, RefPtr<T>& ref, const char* refusal,
                FieldValue listed = {}) {
        if (Archive* ar = GetArchive()) {
            if (IsLoading()) {
                PersistentObject* o = ar->ReadObject(RuntimeClassOf<RefObject>());
                T* t = DynamicCast<T>(o);
                if (o && !t)
                    throw ArchiveException(ArchiveException::badClass, refusal);
                ref = t;
            } else {
                ar->WriteObject(ref.get());
            }
        } else {
            Listed(name, std::move(listed));
        }
    }

    // An object kept in place (its class not stored): its own Serialize
    // writes or reads it. A listing leaves it out.
    void Nested(PersistentObject& object) {
        if (Archive* ar = GetArchive())
            object.Serialize(*ar);
    }

    // What only the archive does with a field (a file embedded in the
    // stream, say): `store` or `load` gets the archive; a listing shows
    // `listed` in its place.
    template <class Store, class Load>
    void Custom(std::string_view name, FieldValue listed, Store&& store, Load&& load) {
        if (Archive* ar = GetArchive()) {
            if (IsLoading())
                load(*ar);
            else
                store(*ar);
        } else {
            Listed(name, std::move(listed));
        }
    }

    // A value that only a listing shows; the archive keeps nothing for it.
    virtual void Listed(std::string_view, FieldValue) {}
};

// Writes the fields to a storing archive.
class StoringFields final : public FieldVisitor {
public:
    explicit StoringFields(Archive& ar) : ar_(ar) {}

    Archive* GetArchive() override { return &ar_; }
    void Field(std::string_view, int32_t& value) override { ar_.WriteInt32(value); }
    void Field(std::string_view, uint32_t& value) override { ar_.WriteDword(value); }
    void Field(std::string_view, uint16_t& value) override { ar_.WriteWord(value); }
    void Field(std::string_view, double& value) override { ar_.WriteDouble(value); }
    void Field(std::string_view, std::string& value) override { ar_.WriteText(value); }
    void Count(std::string_view, uint32_t& count, uint64_t) override { ar_.WriteCount(count); }
    using FieldVisitor::Field;

private:
    Archive& ar_;
};

// Reads the fields from a loading archive.
class LoadingFields final : public FieldVisitor {
public:
    explicit LoadingFields(Archive& ar) : ar_(ar) {}

    bool IsLoading() const override { return true; }
    Archive* GetArchive() override { return &ar_; }
    // The schema the archive holds for the object being read; asked of the
    // archive once, at the first call (asking clears it there).
    uint32_t Version() override;
    void Field(std::string_view, int32_t& value) override { value = ar_.ReadInt32(); }
    void Field(std::string_view, uint32_t& value) override { value = ar_.ReadDword(); }
    void Field(std::string_view, uint16_t& value) override { value = ar_.ReadWord(); }
    void Field(std::string_view, double& value) override { value = ar_.ReadDouble(); }
    void Field(std::string_view, std::string& value) override { value = ar_.ReadText(); }
    void Count(std::string_view, uint32_t& count, uint64_t itemSize) override;
    void Require(uint64_t count, uint64_t itemSize) override { ar_.RequireBytes(count, itemSize); }
    using FieldVisitor::Field;

private:
    Archive& ar_;
    bool versionAsked_ = false;
    uint32_t version_ = kCurrentVersion;
};

// Runs `fields` (a function of a FieldVisitor&) with the visitor that
// stores to or loads from `ar`, as the archive's mode says.
template <class Fields> void SerializeFields(Archive& ar, Fields&& fields) {
    if (ar.IsLoading()) {
        LoadingFields visitor(ar);
        fields(static_cast<FieldVisitor&>(visitor));
    } else {
        StoringFields visitor(ar);
        fields(static_cast<FieldVisitor&>(visitor));
    }
}

} // namespace orvik

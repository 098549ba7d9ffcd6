// The field visitor: one description of an object's fields, written by the
// storing archive, read back by the loading one with its checks, and listed
// by name for the dump.
#include "base/FieldVisitor.h"
#include "base/FieldList.h"

#include "platform/archive/Archive.h"
#include "platform/archive/MemFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik {
namespace {

// A record of every kind of field the visitor knows, kept as a class of the
// program keeps its own.
struct Sample {
    int32_t count = 0;
    uint32_t flags = 0;
    uint16_t word = 0;
    double level = 0;
    std::string name;
    int32_t extra = 0; // kept only with flag 1
    std::vector<int32_t> items;
    int32_t later = 0; // kept from schema 3 on
    int32_t setByTake = 0;

    void Fields(FieldVisitor& v) {
        v.Field("count", count, [](int32_t read) { return read < 1 ? 1 : read; });
        v.Field("flags", flags);
        v.Field("word", word);
        v.Field("level", level);
        v.Field("name", name);
        v.Optional(flags & 1, "extra", extra, -1);
        v.Field("items", items);
        const uint32_t version = v.Version();
        if (version == FieldVisitor::kCurrentVersion || version >= 3)
            v.Field("later", later);
        int32_t stored = setByTake;
        v.Field("setByTake", stored, [this](int32_t read) { setByTake = read * 10; });
    }
};

std::vector<uint8_t> Store(Sample& s) {
    MemFile file;
    {
        Archive ar(file, Archive::store);
        SerializeFields(ar, [&s](FieldVisitor& v) { s.Fields(v); });
        ar.Close();
    }
    return file.Bytes();
}

Sample Load(const std::vector<uint8_t>& bytes, uint32_t schema = FieldVisitor::kCurrentVersion) {
    MemFile file(bytes.data(), bytes.size());
    Archive ar(file, Archive::load);
    ar.SetObjectSchema(schema);
    Sample s;
    SerializeFields(ar, [&s](FieldVisitor& v) { s.Fields(v); });
    EXPECT_EQ(ar.BytesLeft(), 0u);
    return s;
}

Sample Filled() {
    Sample s;
    s.count = 7;
    s.flags = 1;
    s.word = 0x0102;
    s.level = 0.5;
    s.name = "ab";
    s.extra = 9;
    s.items = {3, -1};
    s.later = 4;
    s.setByTake = 5;
    return s;
}

TEST(FieldVisitorTest, StoresEachFieldAsTheArchivesPrimitives) {
    Sample s = Filled();
    const std::vector<uint8_t> expected = {
        7,    0,    0,   0,                         // count
        1,    0,    0,   0,                         // flags
        0x02, 0x01,                                 // word
        0,    0,    0,   0, 0,    0,    0xE0, 0x3F, // level 0.5
        2,    'a',  'b',                            // name
        9,    0,    0,   0,                         // extra (flag 1)
        2,    0,                                    // items: count
        3,    0,    0,   0, 0xFF, 0xFF, 0xFF, 0xFF, // items
        4,    0,    0,   0,                         // later
        5,    0,    0,   0,                         // setByTake as it is
    };
    EXPECT_EQ(Store(s), expected);
    // Storing leaves the fields as they were.
    EXPECT_EQ(s.setByTake, 5);
}

TEST(FieldVisitorTest, LoadingReadsBackWhatWasStoredThroughTheChecks) {
    Sample s = Filled();
    Sample back = Load(Store(s));
    EXPECT_EQ(back.count, 7);
    EXPECT_EQ(back.flags, 1u);
    EXPECT_EQ(back.word, 0x0102);
    EXPECT_EQ(back.level, 0.5);
    EXPECT_EQ(back.name, "ab");
    EXPECT_EQ(back.extra, 9);
    EXPECT_EQ(back.items, (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(back.later, 4);
    EXPECT_EQ(back.setByTake, 50); // the setter saw the stored 5

    s.count = -3; // stored as it is, clamped when read
    s.flags = 0;  // no extra: a reader sets the absent value
    EXPECT_EQ(Load(Store(s)).count, 1);
    EXPECT_EQ(Load(Store(s)).extra, -1);
}

TEST(FieldVisitorTest, AnOlderSchemaReadsOnlyTheFieldsItHad) {
    Sample s = Filled();
    std::vector<uint8_t> bytes = Store(s);
    // Schema 2 had no `later`: the bytes of a schema-2 writer lack it.
    bytes.erase(bytes.end() - 8, bytes.end() - 4);
    Sample back = Load(bytes, 2);
    EXPECT_EQ(back.later, 0);
    EXPECT_EQ(back.setByTake, 50);
}

TEST(FieldVisitorTest, ACountTheBytesCannotHoldEndsTheReadBeforeAllocating) {
    Sample s = Filled();
    std::vector<uint8_t> bytes = Store(s);
    // The items' count (after 25 bytes) says 0x7FFF items of four bytes.
    bytes[25] = 0xFF;
    bytes[26] = 0x7F;
    try {
        Load(bytes);
        FAIL() << "a damaged count was read";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause, ArchiveException::endOfFile);
    }
}

TEST(FieldVisitorTest, TheListingNamesTheFieldsInTheArchivesOrder) {
    Sample s = Filled();
    FieldList list;
    s.Fields(list);
    std::vector<std::string> names;
    for (const auto& field : list.fields)
        names.push_back(field.first);
    EXPECT_EQ(names, (std::vector<std::string>{"count", "flags", "word", "level", "name", "extra",
                                               "items", "later", "setByTake"}));
    EXPECT_EQ(std::get<int64_t>(list.fields[0].second), 7);
    EXPECT_EQ(std::get<double>(list.fields[3].second), 0.5);
    EXPECT_EQ(std::get<std::string>(list.fields[4].second), "ab");
    EXPECT_EQ(std::get<int64_t>(list.fields[6].second), 2); // an array by its length
    // Listing changes nothing.
    EXPECT_EQ(s.setByTake, 5);
    EXPECT_EQ(s.count, 7);
}

TEST(FieldVisitorTest, WhatOnlyTheArchiveKeepsIsListedAsTheClassSays) {
    FieldList list;
    bool stored = false;
    list.Custom(
        "embedded", int64_t{1}, [&](Archive&) { stored = true; }, [&](Archive&) { stored = true; });
    list.Listed("note", std::string("shown"));
    EXPECT_FALSE(stored);
    ASSERT_EQ(list.fields.size(), 2u);
    EXPECT_EQ(list.fields[0].first, "embedded");
    EXPECT_EQ(std::get<int64_t>(list.fields[0].second), 1);
    EXPECT_EQ(std::get<std::string>(list.fields[1].second), "shown");

    // The archives run the store or load step and keep no listed value.
    MemFile file;
    Archive ar(file, Archive::store);
    StoringFields v(ar);
    v.Custom(
        "embedded", int64_t{1}, [](Archive& a) { a.WriteByte(0x42); },
        [](Archive&) { FAIL() << "loaded while storing"; });
    v.Listed("note", std::string("shown"));
    ar.Close();
    EXPECT_EQ(file.Bytes(), (std::vector<uint8_t>{0x42}));
}

} // namespace
} // namespace orvik

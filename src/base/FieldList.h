#pragma once

#include "base/FieldVisitor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

// The saved fields of an object by name, for tools that show a project
// (`orvik dump --json`): the visitor that lists what an object's fields
// describe. Object references appear as the caller of Object chose to list
// them; the referenced objects are described separately.
struct FieldList final : FieldVisitor {
    using Value = FieldValue;
    std::vector<std::pair<std::string, Value>> fields;

    void Add(const std::string& name, int64_t v) { fields.emplace_back(name, Value(v)); }
    void Add(const std::string& name, double v) { fields.emplace_back(name, Value(v)); }
    void Add(const std::string& name, const std::string& v) { fields.emplace_back(name, Value(v)); }

    void Field(std::string_view name, int32_t& v) override { Add(std::string(name), int64_t{v}); }
    void Field(std::string_view name, uint32_t& v) override { Add(std::string(name), int64_t{v}); }
    void Field(std::string_view name, uint16_t& v) override { Add(std::string(name), int64_t{v}); }
    void Field(std::string_view name, double& v) override { Add(std::string(name), v); }
    void Field(std::string_view name, std::string& v) override { Add(std::string(name), v); }
    void Count(std::string_view name, uint32_t& count, uint64_t) override {
        Add(std::string(name), int64_t{count});
    }
    void Listed(std::string_view name, FieldValue v) override {
        fields.emplace_back(std::string(name), std::move(v));
    }
    using FieldVisitor::Field;
};

} // namespace orvik

#pragma once
#include <optional>
#include <string_view>

#include "framework/core/Resources.h"

// The framework's own string table, used where the program's table has no
// entry of that id.
std::optional<std::string_view> FindFrameworkString(UINT id);
// The entry of id in table, if any.
std::optional<std::string_view> FindString(std::span<const CStringRes> table, UINT id);

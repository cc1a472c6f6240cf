#pragma once
// The string tables of both interface languages, built into the program from resources/lang/.

#include <cstdint>
#include <span>
#include <string_view>

struct TLngResource {
    int32_t id;
    std::string_view text;
};

// Every string resource, sorted by id: item N of the English table is resource N + 1000, of the
// Russian table N + 3000.
std::span<const TLngResource> LngResources();

#pragma once
// Readable class names for internal-error texts ("Error loading %s", "Coll Error ... Class = %s").

#include <string>
#include <typeinfo>

std::string ClassNameOf(const std::type_info& type);

template <typename T> std::string ClassNameOf(const T& object) {
    return ClassNameOf(typeid(object));
}

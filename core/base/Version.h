/*
 * Holds the product name and version text as compile-time constants.
 */
#pragma once

constexpr const char* ProductName = "Tamrel mailer";
constexpr const char* VersionText = "1.0b3:22";

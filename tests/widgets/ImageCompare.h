#pragma once
// Compares a drawing with its committed picture in images/. Small differences of font rendering
// between machines pass; a changed drawing fails. With KELVO_UPDATE_IMAGES=1 in the environment
// the picture is written instead (to make or renew it after a deliberate change).

#include <QImage>
#include <gtest/gtest.h>
#include <string>

::testing::AssertionResult MatchesImage(const QImage& drawn, const std::string& name);

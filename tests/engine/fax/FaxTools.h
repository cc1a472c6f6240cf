#pragma once
// The fax tools of the test suite (netpbm's pbmtog3, libtiff's fax2tiff, tiffinfo, tiffdump,
// tiff2pdf) run through the shell, and the page images they start from.

#include <cstdint>
#include <string>
#include <vector>

// True when the program is on the PATH.
bool HaveTool(const std::string& name);
// Runs the shell command; its exit code, -1 when it did not end in time.
int RunShell(const std::string& command);
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// A PBM of width x height with a pattern that differs from row to row, so that every row has
// runs of both colours.
std::string MakePbm(int width, int height);
// The page as pbmtog3 codes it (one-dimensional, 1728 wide unless nofixedwidth); reversed: with
// -reversebits, the bit order a fax modem sends. Empty when the tool failed.
std::string PbmToG3(const std::string& dir, const std::string& pbm, bool reversed, bool nofixedwidth = false);

// A strict check of the preferences file, made before JUCE's XML parser ever
// sees it: that parser can loop for ever, overflow the stack or read past its
// buffer on a damaged file, and takes time growing with the square of the
// number of keys. Our preferences are a few integer keys, so the check accepts
// only the very shape JUCE's PropertiesFile writes (storeAsXML):
//
//   <?xml version="1.0" encoding="UTF-8"?>      (optional)
//   <PROPERTIES>
//     <VALUE name="..." val="..."/>             (flat, at most kHvPrefsFileMaxKeys)
//   </PROPERTIES>                                (or <PROPERTIES/>)
//
// with whitespace between the parts, attribute text of printable ASCII with
// the standard entity references (JUCE writes every other character as &#N;),
// and nothing else: no other processing instruction, no comment, DOCTYPE,
// CDATA, text or nested element. An empty file (or one of whitespace only)
// passes: it means "no preferences yet". Plain C++, so that it can be fuzzed.
#pragma once

#include <cstddef>

enum
{
    kHvPrefsFileMaxSize = 64 * 1024,
    kHvPrefsFileMaxKeys = 256
};

// True when the size bytes at data have that shape. Otherwise false, with why
// (and where) in reason, which holds reasonSize bytes and is always terminated.
bool HvPrefsFileCheck(const char* data, size_t size, char* reason, size_t reasonSize);

// Shared main of the test executables: every test runs in a process whose
// numeric locale uses a decimal comma when one is installed, so that any code
// that formats or parses numbers through the locale shows up as a failure.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* commaLocales[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "German_Germany.1252" };
    for (const char* name : commaLocales)
        if (setlocale(LC_NUMERIC, name) != nullptr)
            break;
    return RUN_ALL_TESTS();
}

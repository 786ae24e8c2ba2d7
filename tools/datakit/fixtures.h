// Small files of the kinds the default data holds none of, or only large
// ones: bans, a race file, AI names, quick messages, .dds copies, a small
// font and a small track "Fixture"; and one message of each kind the
// network code takes in (data/packets), as this program builds them.
#pragma once
#include <string>

// Writes them into <root>/data: inputs for the file readers' fuzzing and for
// tests. 1 on success, else 0 with the reason in error.
int WriteFixtures(const std::string& root, std::string* error);

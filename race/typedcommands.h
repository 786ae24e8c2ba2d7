// Typed lines: everything the user types into the message line, a function
// key's quick message, the host window's command line and the lines outside
// programs ask to be typed. A line beginning with "/" is a command: a few are
// handled here (car, setup, colours and player; joining and leaving; the
// lobby's ready state; AI drivers; replays; InSim), the rest go to the host's
// command interpreter. Any other line, and an emote ("/me ..."), is chat.
#pragma once

struct Page;

// Runs one typed line; empty lines do nothing. The page and tag are there so
// that it can be a text entry's callback; they are not used.
void RunTextCommand(Page* page, const char* line, int tag);

// The bytes of a chat packet (type 1): the type, three zero bytes, 64 text
// bytes. A continuation packet has 0 in text byte 0 and its text from text
// byte 1.
constexpr int CHAT_PACKET_BYTES = 68;
constexpr int CHAT_TEXT_BYTES = 64;

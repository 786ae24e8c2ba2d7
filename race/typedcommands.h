// Typed lines: commands beginning with "/", everything else chat.
#pragma once

void RunTextCommand(const char* line);

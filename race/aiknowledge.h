// What the AI drivers have learned of the current track, saved before the
// world renumbers its objects (the learned data refers to the numbering).
#pragma once

void SaveAiKnowledge();

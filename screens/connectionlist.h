// The multiplayer panel's connection list, drawn over the race too.
#pragma once

void DrawConnectionList();

// The engines' hooks that the simulation answers: the world's far plane and
// its reload after a display change, the track textures the models and the
// made textures look up, the game state's questions. Set at start-up
// (through InstallGameHooks) and by the simulation's own test programs.
#pragma once

void InstallSimulationHooks();
void InstallTrackTextureHooks();

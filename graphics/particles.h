// Smoke particles and tyre marks.
#pragma once

void ClearParticles();

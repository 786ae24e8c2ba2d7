// A menu page open over a live 3D view (the options over the race), as the
// game tells it; null: never.
#pragma once

extern int (*MenuOverScene)();

// Car positions between the machines of a session.
#pragma once

// Asks the host to send this machine's position records over the game
// connection instead of UDP.
void RequestTcpPositions();

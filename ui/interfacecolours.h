// The interface colours of interface_cfg.txt.
#pragma once

void ReadInterfaceColours();
int WriteInterfaceColours();

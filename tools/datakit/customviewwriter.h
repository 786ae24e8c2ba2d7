// The data kit's writer of custom view files (.cvw, "ZVRCVW") of any
// version 0-3: the fields a version lacks are left out and the later ones
// move up, so the tests hold fixtures of every version the reader takes.
#pragma once
#include <string>

#include "race/customview.h"

// 1 on success. The record's body code is not written (the file's name holds it).
int WriteCustomViewFile(const std::string& path, const CustomViewRecord& view, int version = CUSTOM_VIEW_VERSION);

// The training screen: the lessons to choose from.
#pragma once

struct Page;

// The training page, for the owner to make its child.
Page* OpenTrainingScreen(Page* owner);

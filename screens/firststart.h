// The first-start wizard: what a user sees after the intro on the first run.
#pragma once

struct Page;

// The wizard as the owner's child (null owner: the root page). Until the
// wizard's pages come, the entry screen takes its place.
Page* OpenFirstStartWizard(Page* owner);

// A menu page that shows only its title and a back button: the pages whose
// contents come later are reached through one.
#pragma once

struct Page;

// A page named `name` with the title; its back button, Escape, Enter, Q
// and X close it. The focus goes to it; the caller makes it its child.
Page* OpenPlainPage(Page* owner, const char* name, const char* title);
// 1 when the page is one made by OpenPlainPage.
int IsPlainPage(const Page* page);
// Frees a page made by OpenPlainPage.
void FreePlainPage(Page* page);

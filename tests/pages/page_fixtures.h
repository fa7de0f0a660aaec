// What the pages' tests share: the user-facing sinks recorded, so no test
// ever opens a browser or shows a box, and the help path in the registry.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/msgbox.h"
#include "platform/win32/shell.h"

struct ShownBox {
    std::string text;
    std::string caption;
    UINT type;
    bool owned;
};

struct Sinks {
    std::vector<ShownBox> boxes;
    std::vector<std::string> opened;  // shell targets
    // What the shell answers: web addresses are refused unless set.
    bool acceptWeb = false;
    bool acceptFiles = true;
    void Clear()
    {
        boxes.clear();
        opened.clear();
        acceptWeb = false;
        acceptFiles = true;
    }
};
Sinks& TestSinks();

// Sets (or, for null, deletes) the machine-wide help "Path" value.
void SetHelpPath(const char* value);

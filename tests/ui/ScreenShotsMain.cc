// Draws one screen's states into PNG files, for looking at; not a test. One
// program for every screen, so a change to the widgets relinks it once.
//
//   screenshots <screen> [folder]
#include "support/ScreenShots.h"

#include <cstdio>
#include <cstring>

namespace {

struct Screen {
    const char* name;
    int (*draw)(int, char**);
};

constexpr Screen kScreens[] = {
    {"today", mk::shots::today},
    {"templates", mk::shots::templates},
    {"project-detail", mk::shots::projectDetail},
    {"kanban", mk::shots::kanban},
    {"stats", mk::shots::stats},
    {"friends", mk::shots::friends},
    {"settings", mk::shots::settings},
};

int usage()
{
    std::fputs("usage: screenshots <screen> [folder]\nscreens:", stderr);
    for (const Screen& s : kScreens)
        std::fprintf(stderr, " %s", s.name);
    std::fputc('\n', stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    for (const Screen& s : kScreens)
        if (std::strcmp(argv[1], s.name) == 0)
            // The screen's name stands as the program's: its folder is then
            // argv[1], as it was for a program of its own.
            return s.draw(argc - 1, argv + 1);
    return usage();
}

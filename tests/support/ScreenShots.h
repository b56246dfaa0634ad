#pragma once

// Each screen's picture drawer: draws its states into PNG files in the
// folder argv[1] names (the working folder when absent) and answers the exit
// status. One per file under tests/ui/<area>/shots/, all run by the one
// screenshots program (tests/ui/ScreenShotsMain.cc).
namespace mk::shots {

int today(int argc, char** argv);
int templates(int argc, char** argv);
int projectDetail(int argc, char** argv);
int kanban(int argc, char** argv);
int stats(int argc, char** argv);
int friends(int argc, char** argv);
int settings(int argc, char** argv);

} // namespace mk::shots

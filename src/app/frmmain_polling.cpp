// Cyclic polling ("循环", "停止") and its counters.

#include "frmmain.h"

void frmMain::cmdOneM_Click() {}

void frmMain::Timer2_Timer() {}

void frmMain::cmdStopOnce_Click() {}

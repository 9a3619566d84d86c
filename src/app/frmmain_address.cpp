// The bus address ("读地址").

#include "frmmain.h"

void frmMain::cmdReadAdd_Click() {}

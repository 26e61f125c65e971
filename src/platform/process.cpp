#include "platform/process.h"

void exit_process(int status) {
    throw ProcessExit{status};
}

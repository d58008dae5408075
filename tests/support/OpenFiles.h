// The files (Windows: the handles) the process has open now, to show that a failure closed what
// it opened.
#pragma once

int OpenFileCount();

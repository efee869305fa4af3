#include "app/Unit1.h"

void TForm1::Button9Click()
{
    // The clip list goes here.
}

#include "app/Unit1.h"

void TForm1::Button4Click()
{
    // The music scan goes here.
}

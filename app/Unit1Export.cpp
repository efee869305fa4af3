#include "app/Unit1.h"

void TForm1::Button6Click()
{
    // The music HTML export goes here.
}

void TForm1::Button8Click()
{
    // The music text export goes here.
}

void TForm1::Button11Click()
{
    // The music workbook export goes here.
}

void TForm1::Button12Click()
{
    // The video HTML export goes here.
}

void TForm1::Button10Click()
{
    // The video text export goes here.
}

void TForm1::Button7Click()
{
    // The video workbook export goes here.
}

// Built against each library by the layout tests: with the window library it must build, with
// the base library alone it must not, because the base library has no business with widgets.
#include <QWidget>

int main()
{
    QWidget *widget = nullptr;
    return widget ? 1 : 0;
}

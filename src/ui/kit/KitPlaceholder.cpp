// Keeps kavoli_ui a real library until the kit's first files land.
namespace kavoli_ui_placeholder {
int linked() { return 0; }
}

/*
 * Defines one function that takes no arguments and returns 0.
 */
namespace kavoli_test_support_placeholder {
int linked() { return 0; }
}

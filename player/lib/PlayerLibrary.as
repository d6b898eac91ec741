// The main script of the player library block (compiled last). The
// package-level functions of the player library live here.
package {
}

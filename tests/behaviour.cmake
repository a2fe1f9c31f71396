# Placeholder: behaviour tests of the whole program.

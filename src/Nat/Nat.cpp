// The NAT model.

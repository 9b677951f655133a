# Compiling only what a request runs. The assembler moves the subs of the
# fragments a manifest marks "lazy" below __END__, each fragment's under a
# line "# From <fragment>:" together with the "use" lines only those subs
# need. The first call of such a sub comes here (AUTOLOAD): the script's
# own file is read once, that one sub is compiled with the line numbers it
# has in the file (so an error names the line a site owner can look up),
# and the call carries on. A fragment's "use" lines are done before the
# first of its subs is compiled. The assembler puts this fragment last
# before __END__, so the code compiled here sees every file lexical of the
# script, and under the same "use strict; use warnings;".
use strict;
use warnings;

# Filled on the first call: name => [fragment, offset, length, line] of
# each sub below __END__, each fragment's "use" lines as [text, line], the
# fragments whose "use" lines are done, and the file's text.
my ( %PQ_LAZY_SUB, %PQ_LAZY_USES, %PQ_LAZY_DONE, $PQ_LAZY_TEXT, $PQ_LAZY_FILE );

sub pq_lazy_index {
    my $file = __FILE__;
    open my $fh, '<:raw', $file or return "cannot read $file to compile its code: $!";
    my $text = q{};
    while (1) {
        my $got = sysread $fh, $text, 65_536, length $text;
        return "cannot read $file to compile its code: $!" if !defined $got;
        last                                               if !$got;
    }
    close $fh;

    # The code is this script's own text, which taint mode may trust.
    ($text) = $text =~ /\A(.*)\z/s;
    return "$file has lost the code after its __END__ line" if $text !~ /^__END__\r?\n/mg;
    my $from = pos $text;
    my $line = 1 + ( substr( $text, 0, $from ) =~ tr/\n// );
    my ( $group, $open ) = (q{});
    while ( $text =~ /^(?:sub ([A-Za-z_]\w*)\b|(use \S[^\n]*)|# From (\S+):|=[a-zA-Z])/mg ) {
        my ( $name, $use, $fragment, $here ) = ( $1, $2, $3, $-[0] );
        $line += substr( $text, $from, $here - $from ) =~ tr/\n//;
        $from      = $here;
        $open->[2] = $here - $open->[1] if $open;
        $open      = undef;
        if    ( defined $name )     { $open = $PQ_LAZY_SUB{$name} = [ $group, $here, 0, $line ] }
        elsif ( defined $use )      { push @{ $PQ_LAZY_USES{$group} }, [ $use, $line ] }
        elsif ( defined $fragment ) { $group = $fragment }
        else                        {last}
    }
    $open->[2]    = length($text) - $open->[1] if $open;
    $PQ_LAZY_TEXT = $text;
    $PQ_LAZY_FILE = $file =~ /["\r\n]/ ? q{} : qq{ "$file"};
    return q{};
}

# Compiles the sub NAME from below __END__. Returns (1) when it is there
# to call, (0) when the script has no such sub, (0, error) when it cannot
# be compiled.
sub pq_lazy_load {
    my ($name) = @_;
    if ( !defined $PQ_LAZY_TEXT ) {
        my $error = pq_lazy_index();
        return ( 0, "$error\n" ) if $error ne q{};
    }
    my $sub = $PQ_LAZY_SUB{$name} or return 0;
    my ( $group, $offset, $length, $line ) = @{$sub};
    my $code = q{};
    if ( !$PQ_LAZY_DONE{$group}++ ) {
        $code .= "#line $_->[1]$PQ_LAZY_FILE\n$_->[0]\n" for @{ $PQ_LAZY_USES{$group} || [] };
    }
    $code .= "#line $line$PQ_LAZY_FILE\n" . substr( $PQ_LAZY_TEXT, $offset, $length ) . "\n;1;\n";
    my $error = pq_lazy_compile($code);
    return $error eq q{} ? 1 : ( 0, $error );
}

sub AUTOLOAD {
    our $AUTOLOAD;
    my ($name) = $AUTOLOAD =~ /(\w+)\z/;
    return if $name eq 'DESTROY';
    my ( $ok, $error );
    {
        # A caller's $@ and $! are as they were before the call.
        local ( $@, $! );
        ( $ok, $error ) = pq_lazy_load($name);
    }
    die $error if defined $error;
    if ( !$ok ) {
        my ( undef, $file, $line ) = caller;
        die "Undefined subroutine &$AUTOLOAD called at $file line $line.\n";
    }
    goto &{ main->can($name) };
}

# The one string eval, in a sub of its own so that the code it compiles
# sees the file's lexicals and none of the loader's. Returns '' or the
# error.
sub pq_lazy_compile {
    return eval $_[0] ? q{} : $@ || "cannot compile\n";    ## no critic (ProhibitStringyEval)
}
